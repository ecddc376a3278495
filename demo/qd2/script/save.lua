-- The save: the state goes on at the ending and the game counts as
-- cleared; both saves are written under save_lock and polled each frame
-- until they have finished.
local savegame = require("savegame")

local save_scene = {}

function save_scene.enter()
  STATE.chapter = "ending"
  STATE.cleared = true
  if not savegame.write(STATE) then printf("save: a save could not start\n") end
  DEMO_STEP = "save"
end

function save_scene.frame()
  if not savegame.poll() then
    printf("save: written\n")
    enter_scene("ending")
  end
end

function save_scene.leave() end

return save_scene
