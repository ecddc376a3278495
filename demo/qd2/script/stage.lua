-- The 3D scene: the small skinned character of model/character.xml (a
-- COLLADA document) stands lit on a generated floor under a camera placed
-- with setSRT, waving its arms over and over with the motion that qdmesh
-- made of the same document (model/character.anim), before the title's
-- dusk.  A click on the character (the Scene's "check") goes on to the
-- movie; a click beside it does nothing.
local common = require("common")

local stage_scene = {}
local layer = nil
local stage = nil

-- Called by registerNode for every named node of the scene.
function registerNode(name, node) end

local function build_stage()
  local s = Scene()
  s.name = "stage"
  local figure = s:loadScene("model/character.xml")
  if figure == nil then
    printf("stage: no character\n")
    return nil
  end
  -- A skinned mesh has no triangles to pick: the character answers "check"
  -- with a thin box on its hips, hidden behind the torso.  registerNode
  -- gives the box its picking (the camera and the floor come after, so that
  -- neither is taken in).
  local hips = s.sceneManager:getSceneNodeFromName("character_hips", s:getRootNode())
  if hips ~= nil then
    local body = s:createCube(hips)
    body:setName("character_body")
    body:setPosition(vector3(0, 0.7, -0.3))
    body:setScale(vector3(0.8, 1.2, 0.1))
  end
  s:registerNode(true)
  -- The camera stands 5 in front of the character at eye height, turned
  -- half round so that it looks down -z at it.
  local camera = s:createCamera()
  setSRT(camera, SRT(vector3(0, 1.7, 5), vector3(0, 180, 0), vector3(1, 1, 1)))
  camera:setFarValue(100)
  -- A warm lamp up and to the right, in front of the character; its
  -- radius makes the light fall off over the stage.
  local lamp = s:addLightSceneNode(vector3(2, 4, 3), Color(1, 0.9, 0.8, 1))
  if lamp ~= nil then lamp:setRadius(5) end
  -- A generated floor of 2 by 2 under the character's feet: a grid made
  -- upright in x and y, laid down by a quarter turn about x.
  local grid = createPlaneMesh2(2, 2, 4, 4, color(255, 90, 80, 70), 1, 1)
  local floor = s.sceneManager:addMeshSceneNode(grid, s:getRootNode(), -1, vector3(-1, 0, 1),
                                                vector3(-90, 0, 0), vector3(1, 1, 1), false)
  drop(grid)
  floor:setMaterialFlag(MATERIAL_FLAG.LIGHTING, false)
  floor:setMaterialFlag(MATERIAL_FLAG.BACK_FACE_CULLING, false)
  s.diffuse = Color(0.5, 0.45, 0.4, 1)
  local wave = s:loadMotion("model/character.anim", false)
  if wave ~= nil then
    wave:attachSceneNode(figure)
    wave:controlSetLoopFlag(true)
    wave:controlPlayStart()
  end
  if wave == nil then printf("stage: no motion\n") end
  printf("stage: the character waves\n")
  return s
end

local function picked(names)
  for _, name in ipairs(names) do
    if string.find(name, "character", 1, true) then return true end
  end
  return false
end

function stage_scene.enter()
  layer = common.layer()
  local backdrop = common.picture(layer, "pic/title/title.etc", 0, 0)
  stage = build_stage()
  if stage ~= nil then layer:Add(stage) end
  -- The backdrop takes the clicks and asks the scene what lies under them.
  backdrop.handleEvent = true
  local handler = {}
  function handler:onClick(x, y)
    local names = {}
    if stage ~= nil then
      for name in stage:check(x, y).array do table.insert(names, name) end
    end
    if picked(names) then
      printf("stage: the character was clicked\n")
      enter_scene("movie")
    else
      printf(string.format("stage: nothing at (%d, %d)\n", x, y))
      DEMO_STEP = "stage:missed"
    end
  end
  backdrop.self = handler
  DEMO_STEP = "stage"
end

function stage_scene.frame() end

function stage_scene.leave()
  common.close(layer)
  layer, stage = nil, nil
end

return stage_scene
