# PLACEHOLDER - not Orvantide's control-surface script.
#
# The control-surface script runs inside Ableton Live and is not built from this source tree.
# This file stands in its place so that "Orvantide --install-device" has a script folder to copy
# and the program can compare the version line below with the installed copy; the release setup
# puts the real script here under the same name.

VERSION = "1.2.0-br11"


def create_instance(c_instance):
    raise RuntimeError("This is a placeholder of Orvantide's control-surface script.")
