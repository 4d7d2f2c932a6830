-- wrk script: POST the records of BODY_FILE in turn (one a line), each with
-- its "@@@@@@@@" replaced by a number that no earlier request of the run
-- used: every save changes the stored body.
local bodies = {}
for line in io.lines(os.getenv("BODY_FILE")) do
  if #line > 0 then bodies[#bodies + 1] = line end
end
assert(#bodies > 0, "BODY_FILE has no body")

local next_body, counter, thread_number = 1, 0, 0
local headers = { ["Content-Type"] = "application/json" }
local threads_made = 0

function setup(thread)
  threads_made = threads_made + 1
  thread:set("offset", math.random(1, #bodies))
  thread:set("number", threads_made)
end

function init(args)
  next_body = offset or 1
  thread_number = number or 0
end

function request()
  local body = bodies[next_body]
  next_body = next_body % #bodies + 1
  counter = counter + 1
  local mark = string.format("%02x%06x", thread_number % 256, counter % 16777216)
  return wrk.format("POST", nil, headers, (body:gsub("@@@@@@@@", mark, 1)))
end

function done(summary, latency, requests)
  io.write(string.format("non-200 answers: %d\n", summary.errors.status))
end
