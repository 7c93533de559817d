-- Runs benchmark programs of this folder and prints, per program and run:
--   <program> lua ms=<processor time of the run> result=<value>
-- Usage: lua5.4 bench.lua [runs] [program ...]   (or luajit -joff bench.lua ...; the engine's
-- name in the lines is then given by BENCH_ENGINE, e.g. "luajit")
-- The time is os.clock's processor time of this process, the clock script_bench uses too.
-- A program file returns the timed function and, optionally, a setup function whose answer the
-- timed function receives; the setup is not timed.
local dir = arg[0]:match("^(.*)/[^/]*$") or "."
local runs = tonumber(arg[1]) or 1
local engine = os.getenv("BENCH_ENGINE") or "lua"
local names = {}
for k = 2, #arg do names[#names + 1] = arg[k] end
if #names == 0 then
  names = { "fib", "loops", "strings", "arrays", "globals", "floats", "with", "dotted", "calls", "quicksort",
            "switch", "repeat", "text", "chars", "maps", "lists", "grid" }
end

for _, name in ipairs(names) do
  local program, setup = dofile(dir .. "/" .. name .. ".lua")
  for _ = 1, runs do
    local state = setup and setup() or nil
    collectgarbage()
    local start = os.clock()
    local result = program(state)
    local elapsed = (os.clock() - start) * 1000
    print(string.format("%s %s ms=%.3f result=%.17g", name, engine, elapsed, result))
  end
end
