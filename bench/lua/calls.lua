-- Calls of small functions with three arguments, 3,000,000 in all.
local function clamp(v, lo, hi)
  if v < lo then return lo end
  if v > hi then return hi end
  return v
end

local function lerp(a, b, t)
  return a + (b - a) * t
end

local function approach(v, target, step)
  if v < target then return math.min(v + step, target) end
  return math.max(v - step, target)
end

return function()
  local s, v = 0, 0
  for i = 0, 999999 do
    v = approach(v, i % 100, 0.5)
    s = clamp(s + lerp(0, v, 0.25), -1000, 1000)
    if s >= 1000 then s = 0 end
  end
  return s + v
end
