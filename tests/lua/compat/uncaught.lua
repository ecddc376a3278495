-- A script that ends in an uncaught runtime error.
local function inner(t) return t.missing.field end
local function outer() return inner({}) end
print("before")
outer()
print("never")
