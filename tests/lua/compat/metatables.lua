-- Metatables: arithmetic and comparison events, index and newindex, calls,
-- tostring, concatenation, length of userdata-like tables.
local V = {}
V.__index = V
local function vec(x, y) return setmetatable({x = x, y = y}, V) end
V.__add = function(a, b) return vec(a.x + b.x, a.y + b.y) end
V.__sub = function(a, b) return vec(a.x - b.x, a.y - b.y) end
V.__mul = function(a, b) if type(b) == "number" then return vec(a.x * b, a.y * b) end return a.x * b.x + a.y * b.y end
V.__unm = function(a) return vec(-a.x, -a.y) end
V.__eq = function(a, b) return a.x == b.x and a.y == b.y end
V.__lt = function(a, b) return a:len2() < b:len2() end
V.__le = function(a, b) return a:len2() <= b:len2() end
V.__tostring = function(a) return "(" .. a.x .. "," .. a.y .. ")" end
V.__concat = function(a, b) return tostring(a) .. tostring(b) end
V.__call = function(a, k) return a[k] end
function V:len2() return self.x * self.x + self.y * self.y end
local a, b = vec(1, 2), vec(3, 4)
print(tostring(a + b), tostring(a - b), a * b, tostring(a * 2), tostring(-a))
print(a == vec(1, 2), a ~= b, a < b, b <= a, a .. b, a("x"))
local defaults = setmetatable({}, {__index = function(t, k) return k .. "!" end})
print(defaults.foo, defaults[1], rawget(defaults, "foo"))
local log = {}
local guarded = setmetatable({}, {__newindex = function(t, k, v) log[#log + 1] = k rawset(t, k, v * 2) end})
guarded.a = 1 guarded.a = 5 guarded.b = 2
print(guarded.a, guarded.b, table.concat(log, ","))
local chain = setmetatable({}, {__index = setmetatable({mid = "m"}, {__index = {deep = "d"}})})
print(chain.mid, chain.deep, chain.none)
local ro = setmetatable({}, {__index = {k = 1}, __newindex = function() error("read-only", 2) end})
print(pcall(function() ro.k = 2 end))
print(getmetatable("abc").__index == string, ("x"):rep(2))
local prot = setmetatable({}, {__metatable = "locked"})
print(getmetatable(prot), pcall(setmetatable, prot, {}))
local gcount = 0
do local weak = setmetatable({}, {__mode = "v"}) weak[1] = {} collectgarbage() gcount = #weak end
print(gcount)
