-- 1,000 balls, each moved and bounced 2,000 times: position fields and own fields of objects.
local function setup()
  local balls = {}
  for i = 0, 999 do
    balls[#balls + 1] = { x = (i % 40) * 16, y = math.floor(i / 40) * 19, vx = (i % 7) - 3, vy = (i % 5) - 2, bounces = 0 }
  end
  return balls
end

return function(balls)
  local n = 0
  for _ = 1, 2000 do
    for _, b in ipairs(balls) do
      b.x = b.x + b.vx
      b.y = b.y + b.vy
      if b.x < 0 or b.x > 640 then b.vx = -b.vx; b.bounces = b.bounces + 1 end
      if b.y < 0 or b.y > 480 then b.vy = -b.vy; b.bounces = b.bounces + 1 end
    end
  end
  for _, b in ipairs(balls) do n = n + b.bounces * 1000000 + b.x * 1000 + b.y end
  return n
end, setup
