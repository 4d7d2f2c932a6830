-- wrk script: requests at a fixed total rate (RATE per second, spread over
-- WRK_THREADS threads) instead of as fast as the answers come. POSTs the
-- lines of BODY_FILE in turn when given, else repeats the plain GET.
-- Sends follow a fixed schedule per thread, so a slow answer does not
-- lower the offered rate (within the connections wrk has).
local ffi = require("ffi")
ffi.cdef [[
typedef struct { long tv_sec; long tv_nsec; } bench_timespec;
int clock_gettime(int clock, bench_timespec *tp);
]]
local CLOCK_MONOTONIC = 1
local ts = ffi.new("bench_timespec")
local function now_ms()
  ffi.C.clock_gettime(CLOCK_MONOTONIC, ts)
  return tonumber(ts.tv_sec) * 1000 + tonumber(ts.tv_nsec) / 1e6
end

local bodies = {}
local body_file = os.getenv("BODY_FILE")
if body_file and #body_file > 0 then
  for line in io.lines(body_file) do
    if #line > 0 then bodies[#bodies + 1] = line end
  end
end
local rate = assert(tonumber(os.getenv("RATE")), "RATE is not set")
local threads = tonumber(os.getenv("WRK_THREADS") or "2")
local interval = threads * 1000 / rate -- ms between two sends of one thread

local next_body = 1
local next_slot = nil
local headers = { ["Content-Type"] = "application/json" }

function setup(thread)
  thread:set("offset", math.random(1, math.max(#bodies, 1)))
end

function init(args)
  next_body = (offset or 1)
end

function request()
  if #bodies == 0 then return wrk.format("GET") end
  local body = bodies[next_body]
  next_body = next_body % #bodies + 1
  return wrk.format("POST", nil, headers, body)
end

function delay()
  local now = now_ms()
  -- After a stall of more than 50 ms start the schedule anew rather than
  -- sending the missed requests in one burst.
  if next_slot == nil or next_slot < now - 50 then next_slot = now end
  local slot = next_slot
  next_slot = next_slot + interval
  local wait = slot - now
  if wait < 0 then return 0 end
  return math.floor(wait + 0.5)
end

function done(summary, latency, requests)
  io.write(string.format("non-200 answers: %d\n", summary.errors.status))
end
