-- The ending: the closing picture and a line for the branch taken.  A click
-- returns to the title (which now offers Continue).  Shipped precompiled
-- (script/ending.luac).
local common = require("common")

local ending = {}
local layer = nil

local LINES = {
  lamp = "The lighthouse kept its lamp lit until morning.",
  boat = "The boat came back at dawn, empty and dry.",
}

function ending.enter()
  layer = common.layer()
  local picture = common.picture(layer, "pic/ending/ending.etc", 0, 0)
  common.text(layer, LINES[STATE.branch] or "The harbour slept.", 80, 440)
  picture.handleEvent = true
  picture.self = {onClick = function(self, x, y)
    printf("ending: back to the title\n")
    enter_scene("title")
  end}
  DEMO_STEP = "ending:" .. tostring(STATE.branch)
end

function ending.frame() end

function ending.leave()
  common.close(layer)
  layer = nil
end

return ending
