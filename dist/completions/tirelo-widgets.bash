# bash completion for tirelo-widgets

_tirelo_widgets() {
    local cur prev words cword
    _init_completion || return

    local commands="render desktop watch gallery check list sample"
    local command="" i
    for ((i = 1; i < cword; i++)); do
        if [[ " $commands " == *" ${words[i]} "* ]]; then
            command=${words[i]}
            break
        fi
    done

    case $prev in
        --request)
            COMPREPLY=($(compgen -W "timeline snapshot placeholder" -- "$cur"))
            return ;;
        --widget)
            COMPREPLY=($(compgen -W "reste-a-vivre budget a-venir" -- "$cur"))
            return ;;
        --scale)
            COMPREPLY=($(compgen -W "1 2 3" -- "$cur"))
            return ;;
        --format)
            COMPREPLY=($(compgen -W "png svg pdf" -- "$cur"))
            return ;;
        --out | --data-dir)
            _filedir -d
            return ;;
    esac

    local options
    case $command in
        "" | render)
            options="--request --widget --scale --format --out --data-dir --verbose --dump-layout --help" ;;
        desktop)
            options="--data-dir --widget --normal-window --click-through --verbose --help" ;;
        watch)
            options="--widget --scale --format --out --data-dir --verbose --help" ;;
        gallery)
            options="--out --data-dir --scale --help" ;;
        check)
            options="--print --help" ;;
        list | sample)
            options="--help" ;;
    esac

    if [[ $cur == -* ]]; then
        [[ -z $command ]] && options+=" --version"
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    elif [[ $command == check ]]; then
        _filedir json
    fi
} && complete -F _tirelo_widgets tirelo-widgets
