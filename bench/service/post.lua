-- wrk script: POST JSON bodies read from BODY_FILE, one body per line,
-- taking the lines in turn (each wrk thread starts at its own line).
local bodies = {}
for line in io.lines(os.getenv("BODY_FILE")) do
  if #line > 0 then bodies[#bodies + 1] = line end
end
assert(#bodies > 0, "BODY_FILE has no body")

local next_body = 1
local headers = { ["Content-Type"] = "application/json" }

function setup(thread)
  thread:set("offset", math.random(1, #bodies))
end

function init(args)
  next_body = (offset or 1)
end

function request()
  local body = bodies[next_body]
  next_body = next_body % #bodies + 1
  return wrk.format("POST", nil, headers, body)
end

function done(summary, latency, requests)
  io.write(string.format("non-200 answers: %d\n", summary.errors.status))
end
