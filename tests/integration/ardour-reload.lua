-- Ardour's side of ardour-reload-check.sh, one step per run of ardour7-lua, so that every reopen
-- is a fresh Ardour process that loads the plug-in anew, as a musician's next day does.
--   ardour7-lua ardour-reload.lua build  DIR NAME PRESET EDITS
--   ardour7-lua ardour-reload.lua reopen DIR NAME
-- build: a new session with one MIDI track playing the instrument; PRESET ("-" for none) is
-- chosen from Ardour's preset list, then EDITS ("-" for none, else "cutoff=700,attack=15")
-- are set through Ardour's controls; saved.
-- reopen: loads the session, lets the engine run, prints Ardour's values, saves it again (so
-- that the plug-in writes its state afresh).
-- Each value is printed as "value PHASE ID PLAIN NORMALISED" for the shell script to compare.

local mode, dir, name, preset, edits = arg[1], arg[2], arg[3], arg[4], arg[5]

-- The four parameters that the check follows: Ardour's control of a VST3 parameter holds the
-- normalised value (its descriptor says 0 to 1), so a value in the parameter's own units goes
-- through the plug-in's mapping, which is JUCE's range with a skew that puts `centre` at the
-- middle of the control.
local params = {
    { id = "cutoff",    label = "Filter Cutoff",    min = 20, max = 20000, centre = 1200 },
    { id = "resonance", label = "Filter Resonance", min = 0,  max = 1 },
    { id = "attack",    label = "Attack",           min = 0,  max = 20000, centre = 500 },
    { id = "drive",     label = "Overdrive",        min = 0,  max = 1 },
}

local function skew (p)
    if not p.centre then return 1 end
    return math.log (0.5) / math.log ((p.centre - p.min) / (p.max - p.min))
end

local function to_normalised (p, plain)
    local proportion = (plain - p.min) / (p.max - p.min)
    proportion = math.max (0, math.min (1, proportion))
    return proportion ^ skew (p)
end

local function to_plain (p, normalised)
    local proportion = math.max (0, math.min (1, normalised))
    if proportion > 0 then proportion = proportion ^ (1 / skew (p)) end
    return p.min + (p.max - p.min) * proportion
end

local function fail (message)
    print ("error " .. message)
    io.stdout:flush ()
    error (message)
end

local function instrument (session)
    local track = session:route_by_name ("Synth")
    if track:isnil () then fail ("the session has no track named Synth") end
    local proc = track:nth_plugin (0)
    if proc:isnil () then fail ("the track has no plug-in") end
    return proc
end

-- The control index of each parameter, found by its name, as Ardour lists the plug-in's inputs.
local function control_indices (proc)
    local plugin = proc:to_insert ():plugin (0)
    local indices, n = {}, 0
    for i = 0, plugin:parameter_count () - 1 do
        if plugin:parameter_is_input (i) and plugin:parameter_is_control (i) then
            for _, p in ipairs (params) do
                if plugin:parameter_label (i) == p.label then indices[p.id] = n end
            end
            n = n + 1
        end
    end
    for _, p in ipairs (params) do
        if not indices[p.id] then fail ("Ardour lists no parameter " .. p.label) end
    end
    return indices
end

local function print_values (proc, phase)
    local indices = control_indices (proc)
    for _, p in ipairs (params) do
        local normalised = ARDOUR.LuaAPI.get_processor_param (proc, indices[p.id], true)
        print (string.format ("value %s %s %.6g %.9g", phase, p.id, to_plain (p, normalised), normalised))
    end
end

-- Lets the dummy backend run the plug-in for a while, so that whatever it hands back to the
-- host from its processing has arrived.
local function settle ()
    for _ = 1, 5 do ARDOUR.LuaAPI.wait_for_process_callback (1, 1000) end
end

local function save (session)
    if session:save_state ("", false, false, false, false, false) ~= 0 then fail ("the session was not saved") end
end

AudioEngine:set_backend ("None (Dummy)", "", "")

if mode == "build" then
    local session = create_session (dir, name, 48000)
    if not session then fail ("no session made in " .. dir) end

    local info = ARDOUR.LuaAPI.new_plugin_info ("Vemra Duru", ARDOUR.PluginType.VST3)
    if info:isnil () then fail ("Ardour does not know the VST3 instrument") end
    local tracks = session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
                                           ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
                                           true, info, nil, nil, 1, "Synth",
                                           ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
    if tracks:size () ~= 1 then fail ("no MIDI track made") end
    local proc = instrument (session)
    settle ()

    if preset ~= "-" then
        -- As Ardour's preset menu does: the record from the plug-in's list, then load_preset.
        local plugin = proc:to_insert ():plugin (0)
        local record = plugin:preset_by_label (preset)
        if not record then fail ("Ardour lists no preset " .. preset) end
        if not plugin:load_preset (record) then fail ("Ardour did not load the preset " .. preset) end
        settle ()
    end
    print_values (proc, "preset")

    if edits ~= "-" then
        local indices = control_indices (proc)
        for id, plain in string.gmatch (edits, "(%w+)=([%d.]+)") do
            for _, p in ipairs (params) do
                if p.id == id then
                    if not ARDOUR.LuaAPI.set_processor_param (proc, indices[id], to_normalised (p, tonumber (plain))) then
                        fail ("Ardour did not take " .. id .. "=" .. plain)
                    end
                end
            end
        end
        settle ()
    end
    print_values (proc, "edited")
    save (session)
    close_session ()

elseif mode == "reopen" then
    local session = load_session (dir, name)
    if not session then fail ("the session in " .. dir .. " did not load") end
    settle ()
    print_values (instrument (session), "reopened")
    save (session)
    close_session ()

else
    fail ("unknown step " .. tostring (mode))
end

print ("done " .. mode)
