-- Texts built from numbers and compared, 300,000 times. Numbers become text as the script
-- engine writes them: a whole number without decimals, any other with two.
local function str(v)
  if v == math.floor(v) then return string.format("%d", v) end
  return string.format("%.2f", v)
end

return function()
  local n, best = 0, ""
  for i = 0, 299999 do
    local t = "item" .. str(i % 1000) .. ":" .. str(i * 0.5)
    if t > best then best = t end
    if t == "item7:3.50" then n = n + 1000 end
    n = n + #t
  end
  return n + #best
end
