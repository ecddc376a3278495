-- Closures, upvalues shared between functions, varargs, recursion.
local function counter()
  local n = 0
  return function() n = n + 1 return n end, function() return n end
end
local inc, get = counter()
inc() inc()
print(get(), inc(), get())
local fns = {}
for i = 1, 3 do fns[i] = function() return i * 10 end end
print(fns[1](), fns[2](), fns[3]())
local shared = {}
do
  local x = 0
  shared.add = function(d) x = x + d end
  shared.read = function() return x end
end
shared.add(5) shared.add(7)
print(shared.read())
local function sum(...)
  local s = 0
  for i = 1, select("#", ...) do s = s + (select(i, ...) or 0) end
  return s, select("#", ...)
end
print(sum(1, 2, 3), sum(), sum(nil, 4))
local function pack(...) return {n = select("#", ...), ...} end
local p = pack(1, nil, 3)
print(p.n, p[1], p[2], p[3])
local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end
print(fact(10), fact(20))
local function tail(n, acc) if n == 0 then return acc end return tail(n - 1, acc + 1) end
print(tail(100000, 0))
local compose = function(f, g) return function(...) return f(g(...)) end end
print(compose(function(x) return x * 2 end, function(a, b) return a + b end)(3, 4))
local memo = setmetatable({}, {__mode = "k"})
print(type(memo), getmetatable(memo).__mode)
local env = {print = print, tostring = tostring}
local f = loadstring("y = 5 return y")
setfenv(f, env)
print(f(), env.y, y)
