#!/usr/bin/env bash
# A test robot in bash that hands every line to a coprocess of its own and
# relays the coprocess's answer, which ends with a line "."; while it waits,
# bash sleeps in read and so does the coprocess.
coproc THINKER {
  while read -r message a b c; do
    case "$message" in
      Initialize) [ "$a" = 1 ] && echo 'Name COPROC' && echo 'Colour 9933CC 000000' ;;
      GameStarts) echo 'Accelerate 0.3' ;;
      Radar)
        if [ "$b" = 0 ]; then
          echo "RotateAmount 1 40 $c"
          echo 'Shoot 1.2'
        elif [ "$b" = 2 ] && [ "${a%%.*}" -lt 3 ]; then
          echo 'RotateAmount 1 40 -1.2'
        fi
        ;;
    esac
    echo .
  done
}
echo 'RobotOption 3 0'
echo 'RobotOption 1 2'
while read -r line; do
  [ "${line%% *}" = ExitRobot ] && exit 0
  echo "$line" >&"${THINKER[1]}"
  while read -r answer <&"${THINKER[0]}" && [ "$answer" != . ]; do
    echo "$answer"
  done
done
