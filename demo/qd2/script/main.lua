-- The sample game's main script: the title screen, then a message window.
-- A picture fills the logical screen; the start button answers a click (or
-- the pad's first code) by lighting up and saying so, and on release it goes
-- and the story begins (by itself too after three seconds): a message window at the
-- top speaks a line with its voice, waits at the key waits (by itself after
-- a moment), turns a page and speaks the line again, while a small 3D
-- character waves below it.
ULCD = Layer()
LLCD = Layer()

local title = Sprite9()
title:load("pic/title/title.etc")
ULCD:Add(title)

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

-- The story's stage: the small skinned character of model/character.xml
-- (a COLLADA document) stands lit on a generated floor in the lower middle
-- of the screen under a camera placed here with setSRT, waving its arms
-- over and over with the motion that qdmesh made of the same document
-- (model/character.anim).
local function build_stage()
  local stage = Scene()
  stage.name = "stage"
  local figure = stage:loadScene("model/character.xml")
  if figure == nil then
    printf("stage: no character\n")
    return nil
  end
  -- The camera stands 5 in front of the character at eye height, turned
  -- half round so that it looks down -z at it.
  local camera = stage:createCamera()
  setSRT(camera, SRT(vector3(0, 1.7, 5), vector3(0, 180, 0), vector3(1, 1, 1)))
  camera:setFarValue(100)
  stage:addLightSceneNode(vector3(2, 4, -3), Color(1, 0.9, 0.8, 1))
  -- A generated floor of 2 by 2 under the character's feet: a grid made
  -- upright in x and y, laid down by a quarter turn about x.
  local grid = createPlaneMesh2(2, 2, 4, 4, color(255, 90, 80, 70), 1, 1)
  local floor = stage.sceneManager:addMeshSceneNode(grid, stage:getRootNode(), -1, vector3(-1, 0, 1),
                                                    vector3(-90, 0, 0), vector3(1, 1, 1), false)
  drop(grid)
  floor:setMaterialFlag(MATERIAL_FLAG.LIGHTING, false)
  floor:setMaterialFlag(MATERIAL_FLAG.BACK_FACE_CULLING, false)
  stage.diffuse = Color(0.5, 0.45, 0.4, 1)
  local wave = stage:loadMotion("model/character.anim", false)
  if wave ~= nil then
    wave:attachSceneNode(figure)
    wave:controlSetLoopFlag(true)
    wave:controlPlayStart()
  end
  ULCD:Add(stage)
  printf("stage: the character waves\n")
  return stage
end

local story_started = false
local function start_story()
  local latin = loadFont("font/DejaVuSans.ttf", 26)
  FONT = {SMALL = latin, NORMAL = latin, BIG = latin, BOLDSMALL = latin, BOLD = latin, BOLDBIG = latin,
          ITALICSMALL = latin, ITALIC = latin, ITALICBIG = latin}
  VOICE = SOUND:createVoice(false)
  VOICE:load("voice/line.ogg", false)
  GAME:start2()
  STAGE = build_stage()

  local LINE = "The tide came in over the old pier while the lamps went out, one by one.<K>" ..
               "\"Nobody comes back the same way,\" she said.<K><P>And then the harbour was quiet.<K>"

  MESSAGE = Message()
  MESSAGE.align = 9  -- left and top: the position is the window's corner, not its centre
  MESSAGE:setPos(120, 24)
  MESSAGE:setSize(720, 120)
  MESSAGE.self = {
    INPUT_WAIT = 90, INPUT_WAIT_VOICE = 60, LENGTH_WAIT = 20, SPEED = 40,
    DRAW_WAIT = true, AUTO_SKIP = true,
    resume = function(self)
      printf("message: line spoken\n")
      MESSAGE:clear()
      VOICE:play()
      MESSAGE:talk(LINE)
      MESSAGE:setLipSync(nil, LINE)
    end,
  }
  ULCD:Add(MESSAGE)
  VOICE:play()
  MESSAGE:talk(LINE)
  MESSAGE:setLipSync(nil, LINE)
end

-- The title stays behind the story; a story that cannot start says why.
local function begin_story()
  if story_started then return end
  story_started = true
  local ok, err = pcall(start_story)
  if ok then
    printf("story: begins\n")
  else
    printf("story: " .. tostring(err) .. "\n")
  end
end

local start = Sprite()
start:load("pic/title/start.png")
start.align = 9
start:setPos(360, 408)
start.name = "start"
start.handleEvent = true
start.depth = 1
ULCD:Add(start)

local presses = 0
local button = {}
function button:onClick(x, y)
  presses = presses + 1
  -- Lit while held, and a little brighter each press.
  start.color = color(255, 255, 240, 160)
  printf(string.format("start: pressed %d (at %d, %d)\n", presses, x, y))
end
function button:onMouseUp(x, y)
  start.color = color(255, 255, 255, 255)
  begin_story()
  start:hide()
end
start.self = button

local frames = 0
function main_thread()
  frames = frames + 1
  if frames == 1 then
    printf("main_thread: title screen\n")
  elseif frames == 180 then
    begin_story()
    start:hide()
  end
end
