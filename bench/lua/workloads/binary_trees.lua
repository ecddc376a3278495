-- Allocates and walks many binary trees (allocation and the collector).
local function bottom_up(depth)
  if depth == 0 then return {} end
  depth = depth - 1
  return {bottom_up(depth), bottom_up(depth)}
end

local function check(tree)
  if tree[1] then return 1 + check(tree[1]) + check(tree[2]) end
  return 1
end

local n = tonumber(arg and arg[1]) or 12
local min_depth, max_depth = 4, math.max(6, n)
print("stretch", check(bottom_up(max_depth + 1)))
local long_lived = bottom_up(max_depth)
for depth = min_depth, max_depth, 2 do
  local iterations = 2 ^ (max_depth - depth + min_depth)
  local total = 0
  for _ = 1, iterations do total = total + check(bottom_up(depth)) end
  print(iterations, depth, total)
end
print("long lived", check(long_lived))
