-- The movie: the sample clip plays in a Movie object over the whole
-- screen; its end, or a click on it, goes on to the save.
local common = require("common")

local movie_scene = {}
local layer = nil
local movie = nil
local frames = 0

function movie_scene.enter()
  layer = common.layer()
  movie = Movie()
  movie.align = 9
  movie:setPos(0, 0)
  -- A texture without alpha (the frame copy writes colours only, so an
  -- alpha channel would keep whatever the texture held) and one cell over
  -- the whole screen, its texture coordinates in pixels.
  movie:setTexture(VIDEO:addTexture(dimension2du(960, 544), "movie_frame", COLOR_FORMAT.R8G8B8))
  movie:setMeshSize(2, 2)
  for row = 0, 1 do
    for column = 0, 1 do
      local corner = vector2(column * 960, row * 544)
      movie:setVertice(column, row, corner, corner)
    end
  end
  movie.handleEvent = true
  movie.self = {onClick = function(self, x, y)
    printf("movie: skipped\n")
    enter_scene("save")
  end}
  layer:Add(movie)
  movie:play("movie/opening.mpg", 1.0)
  frames = 0
  DEMO_STEP = "movie"
end

function movie_scene.frame()
  frames = frames + 1
  -- The first frames may come before the stream runs.
  if frames > 2 and not movie:is_playing() then
    printf("movie: ended\n")
    enter_scene("save")
  end
end

function movie_scene.leave()
  if movie ~= nil then movie:stop() end
  common.close(layer)
  layer, movie = nil, nil
end

return movie_scene
