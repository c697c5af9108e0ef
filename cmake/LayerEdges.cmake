# The edges of the middle layer, drawn on purpose: which library of one middle folder may include
# which library of another, and why. cmake/LayerCheck.cmake fails on an include across middle
# folders that no line here draws; README.md ("The layers") draws the same picture. A new edge is
# added here with its reason, or the types it needs move to a layer below.
#
#   orv_layer_edge(<library> <library whose headers it includes> "<why>")

# The Live link speaks in the records' clips and the catalogue's words.
orv_layer_edge(orv_live orv_records "the bridge's records carry Live's clips, a finished replacement settles its recovery record and the script link fills the Set's tempo map")
orv_layer_edge(orv_live orv_messages "refusals and script problems are told in the problem catalogue's words")

# Records, discovery and the ARA hosts.
orv_layer_edge(orv_records orv_messages "record problems are told in the problem catalogue's words")
orv_layer_edge(orv_ara orv_records "the hosts read clips through the audio file helpers and place them on the Set's tempo map")
orv_layer_edge(orv_plugins orv_ara "a module's ARA factory is read through the ARA layer to know what it offers")
orv_layer_edge(orv_plugins orv_records "the discovery files are written and read as the records' JSON, replaced whole")

# The KIVO edit engine.
orv_layer_edge(orv_edit orv_ara "the engine opens the editor through the KIVO ARA host")
orv_layer_edge(orv_edit orv_live "the KIVO workflow answers Live's requests in the bridge's records and asks the script for Live's tracks")
orv_layer_edge(orv_edit orv_messages "KIVO's texts come from the problem catalogue")
orv_layer_edge(orv_edit orv_plugins "what an editor can do (several clips, warped regions) comes from its integration record and the catalogue")
orv_layer_edge(orv_edit orv_records "sessions, recovery records and clip histories are records")
# TELVA inside a KIVO session: only this library of edit/ sees align/.
orv_layer_edge(orv_edit_align orv_align "a TELVA run inside a KIVO session lines the tracks up with the built-in alignment engine")
orv_layer_edge(orv_edit_align orv_records "the tracks' working audio is read and written through the audio file helpers")
# The transport bar over the KIVO editor's window: only this library of edit/ draws.
orv_layer_edge(orv_edit_bar orv_ara "the bar sits in the editor holder of the KIVO ARA host")
orv_layer_edge(orv_edit_bar orv_panel "the bar is drawn in the floating panels' colours and font")
orv_layer_edge(orv_edit_bar orv_ui "the bar carries the program's mark")
orv_layer_edge(orv_edit_bar orv_ui_look "the bar follows the program's light or dark theme")

# The TELVA workflow.
orv_layer_edge(orv_align orv_ara "aligner plug-ins run in the TELVA ARA host")
orv_layer_edge(orv_align orv_live "the TELVA workflow answers Live's requests in the bridge's records, confirms prepared lists to the bridge server and settles Live's answers through the replacement finalization")
orv_layer_edge(orv_align orv_messages "TELVA's status and problem texts come from the status board and the problem catalogue")
orv_layer_edge(orv_align orv_plugins "the aligners to choose from are integration records")
orv_layer_edge(orv_align orv_records "working copies, recovery and group records, the operation gate and the tempo map are records")

# The floating panels and the settings window.
orv_layer_edge(orv_panel orv_align_views "the TELVA panel shows the views the TELVA workflow fills: the engine choices, the Align check and the progress")
orv_layer_edge(orv_panel orv_messages "the panels' texts come from the problem catalogue")
orv_layer_edge(orv_panel orv_plugins "the KIVO page asks the catalogue whether the chosen editor applies only the changed clips of a group")
orv_layer_edge(orv_panel orv_records "panel settings are replaced whole and waveform peaks are read through the audio file helpers")
orv_layer_edge(orv_ui orv_messages "the pages' texts come from the problem catalogue")
orv_layer_edge(orv_ui orv_records "the waveform previews come from the audio analysis cache")
