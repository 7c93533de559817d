-- A table of 20,000 entries with text keys built by concatenation, each read and updated 15 times.
return function()
  local m, s = {}, 0
  for i = 0, 19999 do m["key" .. i] = i end
  for _ = 1, 15 do
    for i = 0, 19999 do
      local k = "key" .. (i * 7) % 20000
      s = s + m[k]
      m[k] = m[k] + 1
    end
  end
  return s
end
