#!/usr/bin/env bash
# The main job: installs what is missing, builds the release build (./build: the deliverables,
# the renderer and the tests), then renders a tape stop in each mode (Classic, Modern, Loop) of
# a built-in test signal with tarnwick-render, and says where the sound files, their pictures
# and the deliverables are. Needs no display and no audio device.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

renderer="build/tools/render/tarnwick-render"
demo_dir="build/demo"
echo
"$renderer" --demo "$demo_dir" --force

artefacts="build/Tarnwick_artefacts/Release"
echo
echo "Listen to the tape stops (WAV) and look at them (PNG) in: $(cd "$demo_dir" && pwd)"
echo "Render your own files:  $renderer IN.wav OUT.wav --mode classic --speed 0s:100,1s:100,3s:0"
echo "                        ($renderer --help for every option)"
echo
echo "Built:"
echo "  VST3:       $artefacts/VST3/Orvane Tarnwick.vst3"
echo "  LV2:        $artefacts/LV2/Orvane Tarnwick.lv2"
echo "  Standalone: $artefacts/Standalone/Orvane Tarnwick"
echo "  Renderer:   $renderer"
