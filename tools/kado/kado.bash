# bash completion for kado: commands, their options, file types after --type, files elsewhere.
_kado() {
    local cur prev words cword
    _init_completion 2>/dev/null || {
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
    }
    local commands="help types identify convert check revalidate report export fields"
    local common="--index --lang -q --quiet -v --verbose --help --version"
    local command="" word
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        case " $commands " in *" $word "*) command=$word; break ;; esac
    done
    case $prev in
        --type)
            # Type names may hold blanks ("LB BEV. LISTA"): one name per line.
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$(kado types 2>/dev/null | cut -f1)" -- "$cur")); return ;;
        --lang) COMPREPLY=($(compgen -W "sv en" -- "$cur")); return ;;
        --format)
            case $command in
                convert) COMPREPLY=($(compgen -W "xml jsonl csv" -- "$cur")) ;;
                report) COMPREPLY=($(compgen -W "text json tsv" -- "$cur")) ;;
                fields) COMPREPLY=($(compgen -W "text json" -- "$cur")) ;;
            esac
            return ;;
        --decimal) COMPREPLY=($(compgen -W "point comma" -- "$cur")); return ;;
        --delimiter) COMPREPLY=($(compgen -W ", ; | tab" -- "$cur")); return ;;
        --index|-o|--output) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --part|-j|--jobs) return ;;
    esac
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands $common" -- "$cur"))
        return
    fi
    local options=""
    case $command in
        help) COMPREPLY=($(compgen -W "$commands" -- "$cur")); return ;;
        identify) options="" ;;
        convert) options="-o --output --type --no-validate --strict --format -j --jobs --delimiter --decimal" ;;
        check) options="--type --fields --strict" ;;
        revalidate) options="--strict" ;;
        report) options="--type --format" ;;
        export) options="--part --force --type" ;;
        fields) options="--type --format" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options $common" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -o filenames -F _kado kado
