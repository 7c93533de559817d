-- Float arithmetic on locals in a while loop whose conditions join comparisons with and/or:
-- a point bouncing in a box, 4,000,000 steps.
return function()
  local i, px, py, vx, vy, hits, s = 0, 0.5, 0.25, 1.25, 0.75, 0, 0
  while i < 4000000 and hits >= 0 do
    px = px + vx
    py = py + vy
    if px > 100 or px < 0 then vx = -vx; hits = hits + 1 end
    if py > 80 or py < 0 then vy = -vy; hits = hits + 1 end
    local d = px * 0.5 - py * 0.25
    if d > 10 and d < 20 or d < -5 then s = s + d end
    i = i + 1
  end
  return hits + s + px + py
end
