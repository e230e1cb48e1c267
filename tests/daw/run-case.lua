-- Runs one case of the DAW check: loads a snapshot of the session, applies the job's values,
-- automation and Ardour's bypass or deactivation, optionally saves the result as a new
-- snapshot, writes the controls' values, and bounces the track (one bounce a run, so each
-- starts from a freshly loaded session).
-- Usage: ardour7-lua run-case.lua <job.lua>
local job = dofile (assert (arg[1], "usage: ardour7-lua <script> <job.lua>"))
local daw = dofile (job.lib .. "/daw.lua")
daw.start_backend (job)

assert (load_session (job.dir, job.snapshot), "Ardour could not load the snapshot " .. job.snapshot)
local route = daw.route ()
local processor = daw.plugin (route)
daw.apply (job, processor)
-- A few idle cycles: the plug-in takes a value change at its next block.
sleep (0.2)

if job.save_as then
    daw.save (job.save_as)
end
if job.values_dump then
    daw.dump_values (job, processor, job.values_dump)
end
if job.bounce then
    daw.bounce (job, route)
end

processor = nil
route = nil
daw.close (job)
