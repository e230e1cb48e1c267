-- Builds the DAW check's session for one format: a 48 kHz session with one stereo track, the
-- test signal as a region on it and the plug-in inserted; writes what Ardour reports about
-- the plug-in (parameter names, latency) to job.info, and saves the snapshot job.snapshot.
-- Then sets every parameter away from its default (job.values) and saves that as a second
-- snapshot, job.values_snapshot. Usage: ardour7-lua build-session.lua <job.lua>
local job = dofile (assert (arg[1], "usage: ardour7-lua <script> <job.lua>"))
local daw = dofile (job.lib .. "/daw.lua")
daw.start_backend (job)

-- Ardour 7.3's Lua has no import call: the session is saved empty, the test file goes into
-- its audio folder, and the saved file gets two sources (its channels) and a stereo
-- whole-file region over them.
assert (create_session (job.dir, job.name, job.rate), "Ardour could not create the session")
daw.save ("")
close_session ()

assert (os.execute ("cp '" .. job.signal .. "' '" .. job.dir .. "/interchange/" .. job.name .. "/audiofiles/signal.wav'"))
local file_name = job.dir .. "/" .. job.name .. ".ardour"
local file = assert (io.open (file_name))
local xml = file:read ("a")
file:close ()
local sources = '<Sources>\n'
    .. '<Source name="signal.wav" type="audio" flags="" id="900001" natural-position="a0" channel="0" origin="" gain="1"/>\n'
    .. '<Source name="signal.wav" type="audio" flags="" id="900002" natural-position="a0" channel="1" origin="" gain="1"/>\n'
    .. '</Sources>'
-- Positions and lengths are in Ardour's superclock: 282240000 per second.
local length = string.format ("a%d@a0", job.signal_frames * (282240000 // job.rate))
local regions = '<Regions>\n<Region name="signal" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" '
    .. 'whole-file="1" import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" '
    .. 'position-locked="0" valid-transients="0" start="a0" length="' .. length .. '" sync-position="a0" '
    .. 'ancestral-start="a0" ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0" tags="" contents="0" '
    .. 'envelope-active="0" default-fade-in="0" default-fade-out="0" fade-in-active="0" fade-out-active="0" '
    .. 'scale-amplitude="1" id="900003" type="audio" first-edit="nothing" source-0="900001" source-1="900002" '
    .. 'master-source-0="900001" master-source-1="900002" channels="2"/>\n</Regions>'
local patched, sources_found = xml:gsub ("<Sources/>", sources, 1)
local patched2, regions_found = patched:gsub ("<Regions/>", regions, 1)
assert (sources_found == 1 and regions_found == 1, "unexpected layout of the new session file")
file = assert (io.open (file_name, "w"))
file:write (patched2)
file:close ()

assert (load_session (job.dir, job.name), "Ardour could not load the session")
local tracks = Session:new_audio_track (2, 2, nil, 1, daw.track, ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true, false)
assert (tracks:size () == 1, "no track was made")
local track = tracks:front ()
tracks = nil

-- The region as the musician places it: a copy of the whole-file region, without fades.
local whole = ARDOUR.RegionFactory.region_by_id (PBD.ID ("900003"))
assert (not whole:isnil (), "the whole-file region did not load")
local region = ARDOUR.RegionFactory.clone_region (whole, true, false)
region:to_audioregion ():set_fade_in_active (false)
region:to_audioregion ():set_fade_out_active (false)
track:playlist ():add_region (region, Temporal.timepos_t (job.region_start), 1, false, 0, 0, false)
assert (region:position ():samples () == job.region_start and region:length ():samples () == job.signal_frames,
        "the region is not where it was placed")
whole = nil
region = nil

-- Automation in audio time, so breakpoints stay on the samples they were drawn at.
local plugin_type = job.format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local processor = ARDOUR.LuaAPI.new_plugin_with_time_domain (Session, job.plugin, plugin_type,
                                                             Temporal.TimeDomain.AudioTime, "")
assert (not processor:isnil (), "Ardour does not know the plug-in " .. job.plugin)
assert (track:add_processor_by_index (processor, 0, nil, true) == 0, "the plug-in could not be inserted")

-- New tracks connect to the master bus from a background thread.
local connected = false
for _ = 1, 100 do
    connected = track:output ():audio (0):connected_to ("Master/audio_in 1")
        and track:output ():audio (1):connected_to ("Master/audio_in 2")
    if connected then break end
    sleep (0.05)
end
assert (connected, "the track did not connect to the master bus")

local info = assert (io.open (job.info, "w"))
info:write (string.format ("latency %d\n", processor:signal_latency ()))
local plugin = processor:to_insert ():plugin (0)
for index = 0, plugin:parameter_count () - 1 do
    if plugin:parameter_is_control (index) and plugin:parameter_is_input (index) then
        info:write ("port " .. plugin:parameter_label (index) .. "\n")
    end
end
for _, key in ipairs (job.keys) do
    info:write ("control " .. tostring (key) .. " " .. daw.control (job, processor, key):name () .. "\n")
end
info:close ()
plugin = nil

daw.save ("")
daw.apply (job, processor)
sleep (0.2) -- a few idle cycles, so the plug-in has taken the values before its state is saved
daw.save (job.values_snapshot)
daw.dump_values (job, processor, job.values_dump)

processor = nil
track = nil
daw.close (job)
