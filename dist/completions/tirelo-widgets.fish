# fish completion for tirelo-widgets

set -l commands render desktop watch gallery check list sample

complete -c tirelo-widgets -f
complete -c tirelo-widgets -s h -l help -d 'Print the help and exit'
complete -c tirelo-widgets -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version and exit'

complete -c tirelo-widgets -n "not __fish_seen_subcommand_from $commands" -a render -d 'Draw the widgets into the output folder (the default command)'
complete -c tirelo-widgets -n "not __fish_seen_subcommand_from $commands" -a desktop -d 'Show the widgets on the desktop'
complete -c tirelo-widgets -n "not __fish_seen_subcommand_from $commands" -a watch -d 'Keep the pictures up to date in the output folder'
complete -c tirelo-widgets -n "not __fish_seen_subcommand_from $commands" -a gallery -d 'Draw every widget in the states a designer reviews'
complete -c tirelo-widgets -n "not __fish_seen_subcommand_from $commands" -a check -d 'Check snapshot files'
complete -c tirelo-widgets -n "not __fish_seen_subcommand_from $commands" -a list -d 'List the widgets'
complete -c tirelo-widgets -n "not __fish_seen_subcommand_from $commands" -a sample -d 'Print the built-in sample snapshot'

# Conditions: render is also what runs without a command.
set -l render "not __fish_seen_subcommand_from desktop watch gallery check list sample"
set -l drawing "__fish_seen_subcommand_from watch; or $render"
set -l widgets "__fish_seen_subcommand_from desktop watch; or $render"

complete -c tirelo-widgets -n $render -l request -x -a 'timeline snapshot placeholder' -d 'Which request to send'
complete -c tirelo-widgets -n $render -l dump-layout -d 'Also write the laid-out tree of each widget'
complete -c tirelo-widgets -n $widgets -l widget -x -a 'reste-a-vivre budget a-venir' -d 'Only this widget (repeatable)'
complete -c tirelo-widgets -n $widgets -l verbose -d 'Describe what happens on the error stream'
complete -c tirelo-widgets -n "__fish_seen_subcommand_from gallery; or $drawing" -l scale -x -a '1 2 3' -d 'Device pixels per point'
complete -c tirelo-widgets -n $drawing -l format -x -a 'png svg pdf' -d 'Output format'
complete -c tirelo-widgets -n "__fish_seen_subcommand_from gallery; or $drawing" -l out -x -a '(__fish_complete_directories)' -d 'Output folder'
complete -c tirelo-widgets -n "__fish_seen_subcommand_from desktop gallery; or $drawing" -l data-dir -x -a '(__fish_complete_directories)' -d 'Data folder'
complete -c tirelo-widgets -n '__fish_seen_subcommand_from desktop' -l normal-window -d 'A normal undecorated window kept below the others'
complete -c tirelo-widgets -n '__fish_seen_subcommand_from desktop' -l click-through -d 'Clicks pass through the widgets'
complete -c tirelo-widgets -n '__fish_seen_subcommand_from check' -l print -d 'Print the decoded snapshot as JSON'
complete -c tirelo-widgets -n '__fish_seen_subcommand_from check' -F
