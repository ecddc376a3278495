-- The sample game's main script: the title screen.  A picture fills the
-- logical screen; the start button answers a click (or the pad's first
-- code) by lighting up and saying so.
ULCD = Layer()
LLCD = Layer()

local title = Sprite9()
title:load("pic/title/title.etc")
ULCD:Add(title)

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
end
start.self = button

local frames = 0
function main_thread()
  frames = frames + 1
  if frames == 1 then
    printf("main_thread: title screen\n")
  end
end
