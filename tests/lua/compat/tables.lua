-- Tables: construction, length, insertion, removal, sorting, concatenation.
local t = {10, 20, 30, nil, 50}
print(#{1, 2, 3}, #{}, #{n = 1}, select("#", unpack({1, 2, 3})))
local list = {}
for i = 1, 10 do table.insert(list, i * i) end
table.insert(list, 1, 0)
print(table.concat(list, ","), table.remove(list), table.remove(list, 1), #list)
print(table.concat({}, ","), table.concat({1, 2, 3}, ", ", 2, 3), table.concat({"a", "b"}))
local words = {"pear", "apple", "fig", "banana", "cherry", "date"}
table.sort(words)
print(table.concat(words, " "))
table.sort(words, function(a, b) return #a < #b or (#a == #b and a < b) end)
print(table.concat(words, " "))
local nums = {}
for i = 1, 200 do nums[i] = (i * 7919) % 211 end
table.sort(nums)
local ok = true
for i = 2, #nums do if nums[i - 1] > nums[i] then ok = false end end
print("sorted", ok, nums[1], nums[200], table.maxn({1, 2, [10] = 3}))
local keys = {}
local record = {alpha = 1, beta = 2, gamma = 3, [1] = "one", [2] = "two"}
for k in pairs(record) do keys[#keys + 1] = tostring(k) end
table.sort(keys)
print(table.concat(keys, " "))
for i, v in ipairs({"a", "b", nil, "d"}) do io.write(i, v, " ") end print()
print(next({}), type(next({x = 1})), rawlen == nil, rawget(record, "alpha"), rawequal(record, record))
local grid = {}
for y = 1, 3 do grid[y] = {} for x = 1, 3 do grid[y][x] = x * y end end
print(grid[2][3], grid[3][3], #grid, #grid[1])
local s = 0
for k, v in pairs({1, 2, 3, 4, 5}) do s = s + k * v end
print(s, unpack({1, 2, 3}, 2), select(2, "a", "b", "c"), select(-1, "a", "b", "c"))
print(pcall(table.sort, {3, 1, "x"}))
print(pcall(table.insert, {}, 1, 2, 3))
