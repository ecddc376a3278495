-- Math library and number arithmetic.
print(math.floor(3.7), math.ceil(3.2), math.floor(-3.5), math.ceil(-3.5), math.abs(-4), math.max(1, 9, 3), math.min(4, 2, 8))
print(math.sqrt(16), math.pow(2, 10), 2 ^ 0.5, math.exp(1), math.log(math.exp(2)), math.log10(1000))
print(math.fmod(7, 3), math.fmod(-7, 3), 7 % 3, -7 % 3, 7 % -3, 5.5 % 2, math.modf(3.75), math.modf(-3.75))
print(math.huge, -math.huge, math.pi, math.sin(0), math.cos(0), math.tan(0), math.atan2(1, 1), math.deg(math.pi), math.rad(180))
print(math.frexp(8), math.ldexp(0.5, 4), math.asin(1), math.acos(1), math.atan(1), math.sinh(0), math.cosh(0), math.tanh(0))
print(1 / 3, 100 / 7, 1e15, 1e16, 123456789012, -0.5, 3 == 3.0, 0.1 + 0.2 == 0.3)
local acc = 0
for i = 1, 100 do acc = acc + i end
for i = 10, 1, -3 do acc = acc - i end
for i = 1, 0 do acc = acc + 1000 end
for x = 0.5, 2, 0.5 do acc = acc + x end
print(acc, 2 ^ 31, 2 ^ 31 + 1, -2 ^ 63, math.floor(2 ^ 40 + 0.5))
print(string.format("%.17g", 0.1), string.format("%.0f", 2.5), string.format("%.0f", 3.5), 1e308 * 10, -(0 / 0) ~= -(0 / 0))
local fib = {1, 1}
for i = 3, 60 do fib[i] = fib[i - 1] + fib[i - 2] end
print(fib[30], fib[60], fib[60] % 1000)
