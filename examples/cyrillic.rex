/* A screen of Russian text. The console's characters are code page 866
   bytes; this file is UTF-8, so every text goes through Cp866 first.
   Run it with:  regina /usr/share/doc/tlfunc/examples/cyrillic.rex
   (in the source folder:  scripts/run.sh examples/cyrillic.rex) */
options NOEXT_COMMANDS_AS_FUNCS   /* an unknown name is an error, not a shell command */
if RxFuncAdd('tlLoadFuncs', 'TLFUNC', 'tlLoadFuncs') <> 0 then do
  say 'TLFUNC cannot be loaded: is libtlfunc.so installed?'
  exit 1
end
call tlLoadFuncs

lines.1 = 'Съешь же ещё этих мягких французских булок,'
lines.2 = 'да выпей чаю.'
lines.3 = ''
lines.4 = 'В этой фразе есть все буквы русского алфавита.'
lines.0 = 4
width = 60; left = 10; top = 3

call CrtClrScr
call CrtTextBackground 1; call CrtTextColor 15
call CrtGotoXY left, top
call CrtWrite 'DA'x || copies('C4'x, width) || 'BF'x
call CrtGotoXY left, top + 1
call CrtTextColor 14
call CrtWrite 'B3'x || center(Cp866('Кириллица в кодовой странице 866'), width) || 'B3'x
call CrtTextColor 15
call CrtGotoXY left, top + 2
call CrtWrite 'C3'x || copies('C4'x, width) || 'B4'x
do i = 1 to lines.0
  call CrtGotoXY left, top + 2 + i
  call CrtWrite 'B3'x || left(' ' || Cp866(lines.i), width) || 'B3'x
end
call CrtGotoXY left, top + lines.0 + 3
call CrtWrite 'C0'x || copies('C4'x, width) || 'D9'x

/* The alphabet, capitals and small letters, in colours. */
capitals = Cp866('АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ')
small = Cp866('абвгдеёжзийклмнопрстуфхцчшщъыьэюя')
call CrtSetAttr 7
call CrtGotoXY left, top + lines.0 + 5
do i = 1 to length(capitals)
  call CrtTextColor 9 + i // 6
  call CrtWrite substr(capitals, i, 1) || ' '
end
call CrtGotoXY left, top + lines.0 + 6
do i = 1 to length(small)
  call CrtTextColor 9 + i // 6
  call CrtWrite substr(small, i, 1) || ' '
end
call CrtSetAttr 7
call CrtGotoXY 1, top + lines.0 + 8
exit 0

/* UTF-8 text to code page 866: ASCII and the Russian letters; any other
   character becomes '?'. */
Cp866: procedure
  parse arg text
  out = ''
  i = 1
  do while i <= length(text)
    b = c2d(substr(text, i, 1))
    if b < 128 then do
      out = out || d2c(b); i = i + 1; iterate
    end
    code = (b // 32) * 64 + c2d(substr(text, i + 1, 1)) // 64
    select
      when b >= 224 then code = 0                 /* three bytes or more */
      when code >= 1040 & code <= 1087 then code = code - 912   /* А to п */
      when code >= 1088 & code <= 1103 then code = code - 864   /* р to я */
      when code = 1025 then code = 240            /* Ё */
      when code = 1105 then code = 241            /* ё */
      otherwise code = 0
    end
    if code = 0 then out = out || '?'
    else out = out || d2c(code)
    i = i + 2 + (b >= 224) + (b >= 240)
  end
  return out
