-- Shared by the DAW check's session scripts (run by Ardour's headless Lua session tool, each
-- on a job: a Lua file written by check_daw.py that returns one table): the dummy backend,
-- the plug-in's controls in either format, automation, snapshots and the export. Everything
-- here runs on the tool's main thread.
local daw = {}

-- The dummy backend at the job's period (1024: the automation's breakpoints fall on its
-- cycles, and the VST3's automation timing is one period).
function daw.start_backend (job)
    local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
    assert (backend, "Ardour's dummy backend is not available")
    assert (backend:set_buffer_size (job.period) == 0, "the dummy backend refused the period")
    assert (backend:set_sample_rate (job.rate) == 0, "the dummy backend refused the sample rate")
end

daw.track = "Tarnwick"

function daw.route ()
    local route = Session:route_by_name (daw.track)
    assert (not route:isnil (), "the session has no track named " .. daw.track)
    return route
end

function daw.plugin (route)
    local processor = route:nth_plugin (0)
    assert (not processor:isnil (), "the track has no plug-in")
    return processor
end

-- The plug-in's control for one parameter: the VST3's parameters are numbered in the host
-- order; the LV2's are patch properties named "<URI>:<id>".
function daw.control (job, processor, key)
    local automatable = processor:to_automatable ()
    if job.format == "VST3" then
        local parameter = Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, key)
        local control = automatable:automation_control (parameter, false)
        assert (not control:isnil (), "no VST3 control " .. key)
        return control
    end
    -- (Ardour 7.3's Lua does not name the property automation type; the controls' names do.)
    local suffix = ":" .. key
    for parameter in automatable:all_automatable_params ():iter () do
        local control = automatable:automation_control (parameter, false)
        local name = control:name ()
        if name:sub (1, 9) == "property-" and name:sub (-#suffix) == suffix then
            return control
        end
    end
    error ("no LV2 property control " .. key)
end

-- Static values, then automation lists (breakpoints in samples, values in the host's units)
-- in play mode, then Ardour's own bypass or deactivation.
function daw.apply (job, processor)
    for _, setting in ipairs (job.values or {}) do
        daw.control (job, processor, setting.key):set_value (setting.value, PBD.GroupControlDisposition.NoGroup)
    end
    for _, lane in ipairs (job.automation or {}) do
        local control = daw.control (job, processor, lane.key)
        local list = control:alist ()
        for _, point in ipairs (lane.points) do
            list:add (Temporal.timepos_t (point[1]), point[2], false, false)
        end
        control:set_automation_state (ARDOUR.AutoState.Play)
    end
    if job.ardour_bypass then
        -- Ardour's bypass: the plug-in's own bypass when it names one, as both formats do.
        processor:to_insert ():enable (false)
    end
    if job.deactivate then
        processor:deactivate ()
    end
end

-- One line per parameter, "key value", as the host reads it back.
function daw.dump_values (job, processor, path)
    local file = assert (io.open (path, "w"))
    for _, key in ipairs (job.keys) do
        file:write (string.format ("%s %.17g\n", tostring (key), daw.control (job, processor, key):get_value ()))
    end
    file:close ()
end

-- The session range [start, stop) of the master bus, as 32-bit float WAV (the preset that
-- check_daw.py installs in the private HOME), moved to job.export.file.
function daw.export (job)
    local folder = job.export.folder
    os.execute ("mkdir -p '" .. folder .. "'")
    local export = Session:simple_export ()
    export:set_folder (folder)
    export:set_name ("export")
    export:set_range (job.export.start, job.export.stop)
    assert (export:set_preset (job.export.preset), "Ardour does not know the export preset")
    assert (export:run_export (), "Ardour's export failed")
    export = nil
    local written = io.popen ("ls '" .. folder .. "'/*.wav 2>/dev/null"):read ("l")
    assert (written, "the export wrote no file")
    assert (os.rename (written, job.export.file))
end

function daw.save (name)
    assert (Session:save_state (name, false, false, false, false, false) == 0, "saving the session failed")
end

-- Lua's references to tracks and processors must be gone before the session closes, or the
-- tool crashes at exit; the caller drops its own, this collects them.
function daw.close (job)
    collectgarbage ()
    collectgarbage ()
    close_session ()
    local marker = assert (io.open (job.done, "w"))
    marker:write ("done\n")
    marker:close ()
end

return daw
