-- A 200 x 200 grid of cells, each updated from its four neighbours, 40 passes.
return function()
  local g = {}
  for i = 0, 199 do
    local row = {}
    for j = 0, 199 do row[j] = (i * 31 + j * 17) % 10 end
    g[i] = row
  end
  local s = 0
  for _ = 1, 40 do
    for i = 1, 198 do
      for j = 1, 198 do
        local t = g[i - 1][j] + g[i + 1][j] + g[i][j - 1] + g[i][j + 1]
        if t > 18 then s = s + 1 end
        g[i][j] = (t + g[i][j]) % 10
      end
    end
  end
  return s * 1000 + g[100][100]
end
