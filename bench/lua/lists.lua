-- A list of 50,000 numbers filled by appending and read back, 40 times.
return function()
  local s = 0
  for _ = 1, 40 do
    local l = {}
    for i = 0, 49999 do l[#l + 1] = i * 3 end
    for i = 1, #l do s = s + l[i] end
  end
  return s
end
