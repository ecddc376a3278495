-- The title: the picture and "Start"; "Continue" too when the saves read
-- back valid, which resumes the saved chapter with its chosen branch.
local common = require("common")
local savegame = require("savegame")

local title = {}
local layer = nil

function title.enter()
  layer = common.layer()
  common.picture(layer, "pic/title/title.etc", 0, 0)
  common.button(layer, "pic/title/start.png", 360, 408, "start", function()
    STATE = {chapter = "message", branch = nil, cleared = false}
    printf("title: start\n")
    enter_scene("message")
  end)
  local saved = savegame.load()
  if saved ~= nil then
    common.button(layer, "pic/title/continue.png", 360, 476, "continue", function()
      STATE = saved
      printf("title: continue at " .. saved.chapter .. "\n")
      enter_scene(saved.chapter)
    end)
    DEMO_STEP = "title:continue"
  else
    DEMO_STEP = "title"
  end
end

function title.frame() end

function title.leave()
  common.close(layer)
  layer = nil
end

return title
