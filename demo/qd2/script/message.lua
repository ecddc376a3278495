-- The message scene: a message window at the top plays the lines with key
-- waits (Enter) and a page break; the first line comes with its voice.
-- Then a two-way choice of plates with text labels: the choice is kept in
-- STATE.branch (and so in the slot save) and picks the line that follows.
local common = require("common")

local message = {}
local layer = nil
local choice = nil
local line_index = 0
local playing = nil

local LINES = {
  {voice = true,
   text = "The tide came in over the old pier while the lamps went out, one by one.<K>" ..
          "\"Nobody comes back the same way,\" she said.<K><P>And then the harbour was quiet.<K>"},
  {choose = true},
  {branch = "lamp", text = "You took the lamp and climbed the path to the lighthouse.<K>"},
  {branch = "boat", text = "You untied the boat and rowed out past the breakwater.<K>"},
  {text = "Something was waiting out there in the dark.<K>"},
}

-- The next line to play; lines of the branch not taken are passed over.
function message.next_line()
  label NEXT_LINE
  line_index = line_index + 1
  local line = LINES[line_index]
  if line ~= nil and line.branch ~= nil and line.branch ~= STATE.branch then goto NEXT_LINE end
  return line
end

local function play(line)
  playing = line
  MESSAGE:clear()
  if line.voice then VOICE:play() end
  MESSAGE:talk(line.text)
  if line.voice then MESSAGE:setLipSync(nil, line.text) end
  if line.branch ~= nil then DEMO_STEP = "message:" .. line.branch end
end

local function choose(branch)
  STATE.branch = branch
  printf("message: chose " .. branch .. "\n")
  choice:hide()
  message.advance()
end

local function show_choice()
  choice = Layer()
  layer:Add(choice)
  local plates = {{"lamp", "Take the lamp", 140}, {"boat", "Untie the boat", 500}}
  for _, p in ipairs(plates) do
    local plate = common.button(choice, "pic/message/choice.png", p[3], 260, p[1], function() choose(p[1]) end)
    common.text(plate, p[2], 24, 12)
  end
  DEMO_STEP = "message:choice"
end

-- Plays the next line, shows the choice, or goes on to the stage.
function message.advance()
  local line = message.next_line()
  if line == nil then
    enter_scene("stage")
  elseif line.choose then
    playing = nil
    show_choice()
  else
    play(line)
  end
end

function message.enter()
  layer = common.layer()
  common.picture(layer, "pic/title/title.etc", 0, 0)
  common.font()
  VOICE = SOUND:createVoice(false)
  VOICE:load("voice/line.ogg", false)
  GAME:start2()
  line_index = 0
  MESSAGE = Message()
  MESSAGE.align = 9  -- left and top: the position is the window's corner, not its centre
  MESSAGE:setPos(120, 24)
  MESSAGE:setSize(720, 120)
  MESSAGE.self = {
    INPUT_WAIT = 90, INPUT_WAIT_VOICE = 60, LENGTH_WAIT = 20, SPEED = 25,
    DRAW_WAIT = true, AUTO_SKIP = false,
    resume = function(self)
      printf("message: line spoken\n")
      message.advance()
    end,
  }
  layer:Add(MESSAGE)
  DEMO_STEP = "message:line"
  message.advance()
end

function message.frame()
  if playing ~= nil and playing.voice then
    DEMO_STEP = VOICE:playing() and "message:voice" or "message:line"
  end
end

function message.leave()
  if VOICE ~= nil then VOICE:stop() end
  common.close(layer)
  layer, choice, playing, MESSAGE = nil, nil, nil, nil
end

return message
