-- Coroutines: resume and yield with values, status, wrap, errors inside.
local co = coroutine.create(function(a, b)
  print("start", a, b)
  local c = coroutine.yield(a + b)
  print("got", c)
  local d, e = coroutine.yield(c * 2)
  print("got", d, e)
  return "done", a
end)
print(coroutine.status(co), coroutine.resume(co, 1, 2))
print(coroutine.status(co), coroutine.resume(co, 10))
print(coroutine.resume(co, "x", "y"))
print(coroutine.status(co), coroutine.resume(co))
local gen = coroutine.wrap(function()
  for i = 1, 3 do coroutine.yield(i) end
  return "end"
end)
print(gen(), gen(), gen(), gen())
local function producer()
  return coroutine.create(function()
    for _, w in ipairs({"a", "b", "c"}) do coroutine.yield(w) end
  end)
end
local p = producer()
local got = {}
while true do
  local ok, v = coroutine.resume(p)
  if not v then break end
  got[#got + 1] = v
end
print(table.concat(got), coroutine.status(p))
local bad = coroutine.create(function() error("inside") end)
print(coroutine.resume(bad))
print(coroutine.status(bad), coroutine.resume(bad))
print(coroutine.running() == nil, pcall(coroutine.yield))
local nested = coroutine.wrap(function()
  local inner = coroutine.wrap(function() coroutine.yield("inner1") return "inner2" end)
  coroutine.yield(inner())
  coroutine.yield(inner())
end)
print(nested(), nested())
