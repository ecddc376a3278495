-- The sample game's main script: the display roots, the message settings
-- the engine reads from globals, and the scene machine.  Each scene is a
-- module of its own under script/ (one of them shipped precompiled) with
-- enter, frame and leave; main_thread runs the current scene's frame.
-- Scenes announce where they are in the global DEMO_STEP.
ULCD = Layer()
LLCD = Layer()

-- Saves and the log go to the "english" folder of the save root.
setSteamSaveRegion(2)
package.path = "script/?.lua;script/?.luac"

-- The line-break rule table's classes and the message settings.
LANG_JAPANESE = 1
LANG_ENGLISH_US = 2
C_JA_GYOUTOU = "、。，．・？！」』）ー"
C_JA_GYOUMATU = "「『（"
C_JA_ALPHA = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
C_JA_SYNC_SLIP = "、。"
C_JA_NO_VOICE = "「」"
C_EN_GYOUTOU = ""
C_EN_GYOUMATU = ""
C_EN_BURASAGE = ",.!?;:"
C_EN_WORD = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'-"
C_EN_QUOTE = "\""
C_EN_WHITESPACE = " "
C_EN_SYNC_SLIP = ".,!?"
C_EN_NO_VOICE = "\""
ENABLE_TEXT_SYNC = false
TEXT_END_TIME_DIFF = 200
MESSAGE_LINE_SPACING = 6
TAB_WIDTH = 64
-- The key-wait icon turns its parts about the plate's middle (16, 16),
-- which stands half a line to the right of the caret.
CURSOR_ROTATION_CENTER = vector2(-16, -16)
CURSOR_POSITION_OFFSET = vector2(18, 15)
CURSOR_SCALE = vector2(1, 1)

-- The game's state: what a slot save keeps (see savegame.lua).
STATE = {chapter = "message", branch = nil, cleared = false}
DEMO_STEP = "boot"

local scenes = {
  title = require("title"),
  message = require("message"),
  stage = require("stage"),
  movie = require("movie"),
  save = require("save"),
  ending = require("ending"),
}
local current = nil
local next_scene = nil

local function switch(name)
  if current ~= nil then current.leave() end
  current = scenes[name]
  printf("scene: " .. name .. "\n")
  current.enter()
end

-- Leaves the current scene and enters the scene `name` at the start of the
-- next frame (never from inside an event or a message callback).
function enter_scene(name)
  next_scene = name
end

function main_thread()
  if next_scene ~= nil then
    local name = next_scene
    next_scene = nil
    switch(name)
  end
  if current ~= nil then current.frame() end
end

switch("title")
