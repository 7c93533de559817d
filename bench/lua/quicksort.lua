-- Quicksort of 20,000 pseudo-random numbers by a recursive function over an object's array,
-- fifteen times.
local function quicksort(data, lo, hi)
  if lo >= hi then return end
  local p = data[math.floor((lo + hi) / 2)]
  local i, j = lo, hi
  while i <= j do
    while data[i] < p do i = i + 1 end
    while data[j] > p do j = j - 1 end
    if i <= j then
      data[i], data[j] = data[j], data[i]
      i = i + 1
      j = j - 1
    end
  end
  if lo < j then quicksort(data, lo, j) end
  if i < hi then quicksort(data, i, hi) end
end

return function()
  local self = { data = {} }
  local n, s, seed = 20000, 0, 12345
  for _ = 1, 15 do
    local data = self.data
    for i = 0, n - 1 do
      seed = (seed * 16807) % 2147483647
      data[i] = seed % 100000
    end
    quicksort(data, 0, n - 1)
    for i = 1, n - 1 do
      if data[i - 1] > data[i] then s = s - 1000000 end
    end
    s = s + data[0] + data[math.floor(n / 2)] + data[n - 1]
  end
  return s
end
