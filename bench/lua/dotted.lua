-- A ring of 1,000 nodes walked 2,000,000 steps through their next fields, then every node adding
-- its value to the caller's total 1,000 times.
local function setup()
  local nodes, prev = {}, nil
  for i = 0, 999 do
    local n = { value = (i * 37) % 1000 }
    if prev then prev.next = n end
    nodes[#nodes + 1] = n
    prev = n
  end
  prev.next = nodes[1]
  return nodes
end

return function(nodes)
  local self = { total = 0 }
  local s, p = 0, nodes[1]
  for _ = 0, 1999999 do
    s = s + p.value
    p.value = (p.value + 7) % 1000
    p = p.next
  end
  for _ = 1, 1000 do
    for _, node in ipairs(nodes) do
      self.total = self.total + node.value
      node.value = (node.value * 3 + 1) % 1000
    end
  end
  return s + self.total
end, setup
