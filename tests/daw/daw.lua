-- Shared by the DAW check's session scripts (run by Ardour's headless Lua session tool, each
-- on a job: a Lua file written by check_daw.py that returns one table): the dummy backend,
-- the plug-in's controls in either format, automation, snapshots and the bounce. Everything
-- here runs on the tool's main thread.
local daw = {}

-- The dummy backend at the job's period (1024); it sizes only the real-time cycles around a
-- bounce, which runs in chunks of its own.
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

-- The track bounced through its processors (up to its outputs, with the plug-in's latency
-- compensated), over [start, stop), each channel copied to job.bounce.files. A bounce is
-- Ardour's own offline processing of the track: its process cycles are held while the
-- main thread runs the track in chunks of 8192 samples, and it writes plain session sources
-- (32-bit float WAV, one file a channel). It does not go through the export's graph, whose
-- teardown on the process thread in Ardour 7.3 dies with a heap error in some runs (with or
-- without a plug-in), so any crash of the tool here is a crash to look at.
--
-- The bounce starts with the plug-in restarted fully at the range's start, as a renderer
-- starts: the VST3 is prepared again there (Ardour re-prepares it for the chunk size), and
-- the LV2 hears a jump of the play position while playing, since the transport is rolling
-- over silence (at job.bounce.roll_at, past the region) when the bounce begins. Without
-- that, the plug-in would run on from where the session loaded it, after a number of
-- real-time cycles that differs from run to run.
function daw.bounce (job, route)
    local bounce = job.bounce
    local track = route:to_track ()
    assert (track:bounceable (track:main_outs (), false), "Ardour cannot bounce the track")
    Session:request_locate (bounce.roll_at, false, ARDOUR.LocateTransportDisposition.MustStop,
                            ARDOUR.TransportRequestSource.TRS_UI)
    for _ = 1, 200 do
        if Session:transport_sample () == bounce.roll_at then break end
        sleep (0.01)
    end
    assert (Session:transport_sample () == bounce.roll_at, "the transport did not move to the roll position")
    Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    for _ = 1, 200 do
        if Session:transport_rolling () and Session:transport_sample () >= bounce.roll_at + 4 * job.period then break end
        sleep (0.01)
    end
    assert (Session:transport_rolling (), "the transport did not start")

    local region = track:bounce_range (bounce.start, bounce.stop, ARDOUR.InterThreadInfo (), track:main_outs (),
                                       false, "bounce", false)
    assert (not region:isnil (), "the bounce failed")
    local audio = region:to_audioregion ()
    assert (region:length ():samples () == bounce.stop - bounce.start and audio:n_channels () == #bounce.files,
            "the bounce is not the range")
    for c = 1, #bounce.files do
        local path = audio:source (c - 1):to_filesource ():path ()
        assert (os.execute ("cp '" .. path .. "' '" .. bounce.files[c] .. "'"), "could not copy " .. path)
    end
    audio = nil
    region = nil
    track = nil

    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    for _ = 1, 200 do
        if not Session:transport_rolling () then break end
        sleep (0.01)
    end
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
