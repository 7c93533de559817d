-- Counted loops and loops tested at the end: the steps of the 3n + 1 walk (at most 60) for the
-- first 150,000 numbers.
return function()
  local s, n = 0, 0
  for _ = 1, 150000 do
    n = n + 1
    local k, c = n, 0
    repeat
      if k % 2 == 0 then k = k / 2 else k = 3 * k + 1 end
      c = c + 1
    until k <= 1 or c >= 60
    s = s + c
  end
  return s
end
