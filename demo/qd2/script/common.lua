-- Helpers the scenes share: the scene layer, pictures, buttons and the
-- sample's font.
local common = {}

-- A new layer over everything before it, for one scene.
function common.layer()
  local layer = Layer()
  ULCD:Add(layer)
  return layer
end

-- Hides a scene's layer and lets go of its script handlers.
function common.close(layer)
  if layer ~= nil then
    layer:hide()
    layer:remove()
  end
end

-- A picture at (x, y) (its top-left corner) in `layer`.
function common.picture(layer, file, x, y)
  local picture = Sprite9()
  picture:load(file)
  picture.align = 9
  picture:setPos(x, y)
  layer:Add(picture)
  return picture
end

-- A button of the picture `file` whose release calls `action`; lit while
-- it is held.
function common.button(layer, file, x, y, name, action)
  local button = Sprite()
  button:load(file)
  button.align = 9
  button:setPos(x, y)
  button.name = name
  button.handleEvent = true
  button.depth = 1
  local presses = 0
  local handler = {}
  function handler:onClick(px, py)
    presses = presses + 1
    button.color = color(255, 255, 240, 160)
    printf(string.format("%s: pressed %d (at %d, %d)\n", name, presses, px, py))
  end
  -- Released, the button goes and does what it stands for.
  function handler:onMouseUp(px, py)
    button.color = color(255, 255, 255, 255)
    button:hide()
    action()
  end
  button.self = handler
  layer:Add(button)
  return button
end

local latin = nil
-- The sample's font (DejaVu Sans, 26 pixels), also as the message fonts.
function common.font()
  if latin == nil then
    latin = loadFont("font/DejaVuSans.ttf", 26)
    FONT = {SMALL = latin, NORMAL = latin, BIG = latin, BOLDSMALL = latin, BOLD = latin, BOLDBIG = latin,
            ITALICSMALL = latin, ITALIC = latin, ITALICBIG = latin}
  end
  return latin
end

-- A line of text at (x, y) in `parent`.
function common.text(parent, line, x, y)
  local text = Text()
  text:setFont(common.font())
  text.align = 9
  text:setPos(x, y)
  text:setText(line)
  text.depth = 2
  parent:Add(text)
  return text
end

return common
