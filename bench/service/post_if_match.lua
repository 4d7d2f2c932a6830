-- wrk script: conditional saves. BODY_FILE holds one line per account, the
-- record's revision tag, a tab, and the record as stored, so every save
-- names the current revision (the same bytes keep it) and is taken.
local saves = {}
for line in io.lines(os.getenv("BODY_FILE")) do
  local tag, body = line:match("^([^\t]+)\t(.+)$")
  if tag then saves[#saves + 1] = { tag = tag, body = body } end
end
assert(#saves > 0, "BODY_FILE has no tagged record")

local next_save = 1

function setup(thread)
  thread:set("offset", math.random(1, #saves))
end

function init(args)
  next_save = (offset or 1)
end

function request()
  local save = saves[next_save]
  next_save = next_save % #saves + 1
  return wrk.format("POST", nil, { ["Content-Type"] = "application/json", ["If-Match"] = save.tag }, save.body)
end

function done(summary, latency, requests)
  io.write(string.format("non-200 answers: %d\n", summary.errors.status))
end
