#!/bin/sh
# Takes the screenshots of docs/look/: every level scene by day and night at 1280x720 under a
# virtual X server, from the chase camera (the guidance arrow shown) and from above (the chase
# camera raised high behind the vehicle, in a copy of the content), plus the menu backdrop.
# Usage: tools/look_shots.sh [build folder]   (needs xvfb-run and python3)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=$root/docs/look
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cp -r "$root/content" "$work/content"
python3 - "$work/content" <<'PY'
import json, sys, os
root = sys.argv[1]
for name in ["MainLevel", "BusLevel", "TruckLevel"]:
    for suffix in ["", "Night"]:
        path = os.path.join(root, "scenes", name + suffix + ".json")
        scene = json.load(open(path))
        for o in scene["objects"]:
            if o.get("name") == "Camera":
                for c in o["components"]:
                    if c["type"] == "SmoothFollow":
                        c.setdefault("fields", {}).update({"height": 55, "distance": 45})
        json.dump(scene, open(os.path.join(root, "scenes", name + suffix + "Above.json"), "w"))
json.dump({"objects": [{"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
                       {"name": "MenuBackdrop", "template": "MenuBackdrop"}]},
          open(os.path.join(root, "scenes", "MenuBackdropShot.json"), "w"))
PY
cat > "$work/chase.json" <<'JSON'
{"actions": [{"time": 1.6, "call": {"object": "Canvas/Controls", "component": "CarInput", "operation": "ToggleHelper"}}]}
JSON
shot() {  # scene, script or "", picture
  data=$(mktemp -d -p "$work")
  script=""
  [ -n "$2" ] && script="--script $2"
  KERBSIDE_CONTENT="$work/content" KERBSIDE_AUDIO=silent xvfb-run -a -s "-screen 0 1280x720x24" \
    "$build/kerbside" run --scene "$1" --window $script --screenshot "$work/shot.png" --frames 200 \
    --data-dir "$data" > /dev/null 2>&1
  python3 "$root/tools/png_palette.py" "$work/shot.png" "$out/$3"
  echo "wrote docs/look/$3"
}
for name in MainLevel BusLevel TruckLevel; do
  for suffix in "" Night; do
    shot "$name$suffix" "$work/chase.json" "$name$suffix-chase.png"
    shot "$name${suffix}Above" "" "$name$suffix-above.png"
  done
done
shot MenuBackdropShot "" MenuBackdrop.png
