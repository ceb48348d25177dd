-- wrk script for the soak: on every connection, GETs and PATCHes of one local category in turn,
-- each PATCH with a new value, so that every write saves the file and announces an event.
local counter = 0
request = function()
  counter = counter + 1
  if counter % 2 == 0 then
    return wrk.format("GET", nil)
  end
  -- Headers given here replace wrk.headers (the host name and the log-in), so they are copied.
  local headers = {}
  for name, value in pairs(wrk.headers) do headers[name] = value end
  headers["Content-Type"] = "application/json"
  local body = string.format('{"schemaVersion":1,"data":{"quality":"high","n":%d}}', counter)
  return wrk.format("PATCH", nil, headers, body)
end
