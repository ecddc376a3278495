-- String building, pattern matching and table sorting.
local n = tonumber(arg and arg[1]) or 60000
local words = {}
for i = 1, n do words[i] = string.format("w%05d-%s", (i * 7919) % n, string.rep("x", i % 7)) end
table.sort(words)
local count, total = 0, 0
for _, w in ipairs(words) do
  local num = w:match("^w(%d+)")
  total = total + tonumber(num)
  if w:find("xxx", 1, true) then count = count + 1 end
end
local joined = table.concat(words, ",", 1, 1000)
print(count, total, #joined, (joined:gsub("x", "")):len())
