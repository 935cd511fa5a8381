# Shared by the sweeps: reference runs and the check that every clip is all old or all new.
# Not run by CI; see the sweeps' own headers.

renderer=${RENDERER:-build/release/bin/clopwright-render}
# More clip options for every run of a sweep (say "--loop --loop-points --bext --loudness -23 --limit"); the
# broadcast chunk's date is fixed so that reference runs and swept runs write the same bytes.
read -r -a sweep_options <<< "${SWEEP_OPTIONS:-}"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-1700000000}

# clip_state DIR BASE OLD NEW SEPARATE -> prints old, new or mixed
clip_state() {
    local dir=$1 base=$2 old=$3 new=$4 separate=$5
    same() { [ -f "$1" ] && [ -f "$2" ] && cmp -s "$1" "$2"; }
    local m_old=0 m_new=0 s_old=1 n2_none=1 n2_new=0
    same "$dir/$base.wav" "$old/$base.wav" && same "$dir/$base.txt" "$old/$base.txt" && m_old=1
    same "$dir/$base.wav" "$new/$base.wav" && same "$dir/$base.txt" "$new/$base.txt" && m_new=1
    if [ "$separate" = 1 ]; then
        s_old=0
        same "$dir/$base-saddle.wav" "$old/$base-saddle.wav" && same "$dir/$base-saddle.txt" "$old/$base-saddle.txt" && s_old=1
        [ -e "$dir/$base-saddle(2).wav" ] || [ -e "$dir/$base-saddle(2).txt" ] && n2_none=0
        same "$dir/$base-saddle(2).wav" "$new/$base-saddle.wav" && same "$dir/$base-saddle(2).txt" "$new/$base-saddle.txt" && n2_new=1
    else
        n2_new=1
    fi
    if [ $m_old = 1 ] && [ $s_old = 1 ] && [ $n2_none = 1 ]; then echo old
    elif [ $m_new = 1 ] && [ $s_old = 1 ] && [ $n2_new = 1 ]; then echo new
    else echo mixed; fi
}

# torn_files DIR OLD NEW -> how many clip files are neither an old file nor a new one (a "(2)" saddle file is
# the new run's saddle file)
torn_files() {
    local dir=$1 old=$2 new=$3 torn=0 file name plain
    for file in "$dir"/Clopwright-*; do
        [ -f "$file" ] || continue
        name=$(basename "$file")
        plain=${name/(2)/}
        if [ "$plain" != "$name" ]; then
            cmp -s "$file" "$new/$plain" || torn=$((torn + 1))
        elif ! { [ -f "$old/$name" ] && cmp -s "$file" "$old/$name"; } && ! { [ -f "$new/$name" ] && cmp -s "$file" "$new/$name"; }; then
            torn=$((torn + 1))
        fi
    done
    echo $torn
}

# folder_report DIR OLD NEW SEPARATE -> "old=N new=N mixed=N torn=N stray=N hidden=N"
folder_report() {
    local dir=$1 old=$2 new=$3 separate=$4 o=0 n=0 m=0 stray=0 hidden
    for ref in "$old"/*.wav; do
        local name base
        name=$(basename "$ref" .wav)
        case $name in *-saddle) continue ;; esac
        base=$name
        case $(clip_state "$dir" "$base" "$old" "$new" "$separate") in
            old) o=$((o + 1)) ;; new) n=$((n + 1)) ;; *) m=$((m + 1)) ;;
        esac
    done
    # Anything but the clips' own names is stray; hidden entries are temporaries left behind.
    stray=$(ls "$dir" | grep -Ev '^Clopwright-walk-[0-9]+(-saddle(\(2\))?)?\.(wav|txt)$' | wc -l)
    hidden=$(ls -A "$dir" | grep -c '^\.' || true)
    echo "old=$o new=$n mixed=$m torn=$(torn_files "$dir" "$old" "$new") stray=$stray hidden=$hidden"
}
