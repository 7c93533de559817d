-- Branching on a number and on a state name, 4,000,000 times.
return function()
  local names = { [0] = "idle", "walk", "run", "jump", "fall" }
  local s = 0
  for i = 0, 3999999 do
    local m = i % 7
    if m == 0 then s = s + 1
    elseif m == 1 or m == 2 then s = s + 3
    elseif m == 3 then s = s - 2
    elseif m == 5 then s = s + i % 3
    else s = s + 0.5 end
    local k = names[i % 5]
    if k == "idle" then s = s + 1
    elseif k == "walk" then s = s + 2
    elseif k == "run" then s = s + 4
    elseif k == "jump" then s = s - 1
    else s = s - 3 end
  end
  return s
end
