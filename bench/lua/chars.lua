-- Characters, pieces and searches of a 62-character text, 20,000 times.
return function()
  local text, n = "the quick brown fox jumps over the lazy dog 0123456789 THE END", 0
  for _ = 1, 20000 do
    for i = 1, #text do
      local c = text:sub(i, i)
      if c == "o" or c == "e" then n = n + 1 end
    end
    local w = text:sub(5, 5 + 11 - 1)
    n = n + (w:find("brown", 1, true) or 0) + (text:find("z", 1, true) or 0) + (text:find("cat", 1, true) or 0)
  end
  return n
end
