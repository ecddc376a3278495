-- The sample game's main script: an empty screen that counts its frames.
ULCD = Layer()
LLCD = Layer()

local frames = 0

function main_thread()
  frames = frames + 1
  if frames == 1 then
    printf("main_thread: first frame\n")
  end
end
