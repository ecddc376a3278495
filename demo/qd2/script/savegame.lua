-- The sample's two saves.  The slot save keeps the game's state (chapter
-- and chosen branch) persisted with pluto and packed with data_compress;
-- the system save keeps the cleared flag.  Writing runs on the save jobs'
-- threads under save_lock; poll() answers true while either still writes.
local savegame = {}

savegame.SLOT = "savedata0:sample_SaveData_01"
savegame.SYSTEM = "savedata0:sample_SystemSaveData"

local function readable(data)
  return data ~= "@none@" and data ~= "@error@"
end

-- The saved state, or nil when there is none or either save is damaged
-- (then the game starts fresh).
function savegame.load()
  local reader = SaveLoad()
  local system = reader:read(savegame.SYSTEM)
  local slot = reader:read(savegame.SLOT)
  if not readable(system) or not readable(slot) then
    local function answer(data) return readable(data) and (#data .. " bytes") or data end
    printf("savegame: no saved game (system " .. answer(system) .. ", slot " .. answer(slot) .. ")\n")
    return nil
  end
  local ok, flags = pcall(pluto.unpersist, {}, system)
  if not ok or type(flags) ~= "table" or flags.cleared ~= true then return nil end
  local state
  ok, state = pcall(pluto.unpersist, {}, data_decompress(slot))
  if not ok or type(state) ~= "table" or type(state.chapter) ~= "string" then return nil end
  return state
end

local jobs = {}

-- Starts both writes; false when either could not start.
function savegame.write(state)
  save_lock()
  local slot, system = SaveLoad(), SaveLoad()
  jobs = {slot, system}
  local packed = data_compress(pluto.persist({}, state))
  local started = slot:write(savegame.SLOT, packed)
  started = system:write(savegame.SYSTEM, pluto.persist({}, {cleared = state.cleared})) and started
  return started
end

-- true while a write runs; once both have ended the saving flag is let go.
function savegame.poll()
  local busy = false
  for _, job in ipairs(jobs) do
    if job:wait() then busy = true end
  end
  if not busy and #jobs > 0 then
    jobs = {}
    save_unlock()
  end
  return busy
end

return savegame
